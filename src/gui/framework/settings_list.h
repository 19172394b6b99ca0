// The settings list: a scrolled vertical list of one-setting rows (a label on the left, a
// value on the right) moved through with Up and Down, as settings pages, option menus and
// dialogs show their controls. The list keeps its selected row and paints it highlighted
// whatever the focus, so the row that Return acts on is always the one shown. GUI thread only.
#pragma once

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/containr.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/window.h>

#include <vector>

class SettingsList;

// Colours of a row: the selected row is yellow, every other one white.
extern const wxColour kRowHighlightColour;
extern const wxColour kRowColour;

// Art id of the choice rows' left arrow; its width also sets the spacers that keep the value
// controls of every row kind aligned.
extern const char* const kRowArrowLeftArtId;
extern const char* const kRowArrowRightArtId;

// One row. It is a keyboard-navigation container: it takes the focus itself only while it
// has no child that can take it (a text row passes it to its field).
class SettingsBase : public wxNavigationEnabled<wxWindow> {
 public:
  enum RowKind { kPlainRow = 0, kChoiceRow = 1, kTextRow = 2, kNumberRow = 3, kButtonRow = 4 };

  // valueWidth below 0: the list's value width applies.
  SettingsBase(wxWindow* parent, int id, const wxString& label, int valueWidth);

  // Effective value width := the own width when it is 0 or more, else `width`; the row
  // kinds size their value control to it.
  virtual void SetValueWidth(int width);
  // The focus selects the row in its list (a row outside a list highlights itself).
  virtual void OnSetFocus(wxFocusEvent& event);
  // A row outside a list loses its highlight; in a list the row stays selected until the list
  // selects another one.
  virtual void OnKillFocus(wxFocusEvent& event);

  // Yellow background and arrows shown, or white without arrows.
  void SetHighlight(bool highlighted);
  bool IsHighlighted() const { return highlighted_; }

  int GetRowKind() const { return rowKind_; }
  int GetRowIndex() const { return rowIndex_; }
  SettingsList* GetOwningList() const { return list_; }
  int GetEffectiveValueWidth() const { return valueWidth_; }
  int GetArrowWidth() const { return arrowWidth_; }

 protected:
  // Offers a copy of the key to the parent (the list); skipped when the parent did not
  // process it.
  void OnKeyDown(wxKeyEvent& event);
  void OnSize(wxSizeEvent& event);
  // A square spacer as wide as an arrow and its gap.
  void AddArrowSpacer();
  // The field of a text or number row, laid out between two arrow spacers, with the
  // text-box key handler pushed and its focus tied to the row's highlight.
  class wxOKTextCtrl* CreateTextField(long filterStyle);

  wxBoxSizer* sizer_ = nullptr;
  wxStaticText* label_ = nullptr;
  // Only choice rows have arrows.
  wxStaticBitmap* leftArrow_ = nullptr;
  wxStaticBitmap* rightArrow_ = nullptr;
  int valueWidth_ = -1;
  int ownValueWidth_;
  int arrowWidth_ = 0;
  int rowKind_ = kPlainRow;

 private:
  friend class SettingsList;
  SettingsList* list_ = nullptr;
  int rowIndex_ = -1;
  bool highlighted_ = false;
};

class SettingsList : public wxScrolledWindow {
 public:
  SettingsList(wxWindow* parent, int id, int rowHeight, int valueWidth, int leftMargin,
               int rightMargin, int rowGap);

  // Takes the rows in display order (reparented when another window made them, indexed,
  // sized, appended to the sizer) and selects and focuses row `selected`; an index outside the
  // rows selects nothing.
  void SetRows(std::vector<SettingsBase*>& rows, int selected);
  // Deletes every row, empties the sizer and selects nothing.
  void ClearRows();
  // Selects and focuses the first (last) row whose own state is enabled; nothing when there is
  // none.
  void SelectFirst();
  void SelectLast();
  // Selects rows[index] (highlighted and scrolled into view at once, whether or not the focus
  // can follow) and gives it the focus; nothing for an index outside the rows.
  void FocusRow(int index);
  // The focus goes to the selected row (to the first focusable child without one).
  void SetFocus() override;
  // Focus to the nearest enabled row in the direction (+1 down, -1 up), wrapping; nothing
  // without a selected row.
  void StepRow(int direction);

  int GetSelectedIndex() const { return selectedIndex_; }
  const std::vector<SettingsBase*>& GetRows() const { return rows_; }

 private:
  friend class SettingsBase;

  void OnKeyDown(wxKeyEvent& event);
  void OnTextEnter(wxCommandEvent& event);
  void OnSize(wxSizeEvent& event);
  bool HasSelectedRow() const;
  // The row becomes the selected one: the old selection loses its highlight.
  void Select(int index);
  void ScrollToRow(int index);

  wxBoxSizer* sizer_;
  std::vector<SettingsBase*> rows_;
  int selectedIndex_ = -1;
  int rowHeight_;
  int valueWidth_;
  int leftMargin_;
  int rightMargin_;
  int rowGap_;
};

// The text field of text and number rows. It adds only its own class name.
class wxOKTextCtrl : public wxTextCtrl {
 public:
  wxOKTextCtrl() = default;
  wxOKTextCtrl(wxWindow* parent, wxWindowID id, const wxString& value = wxEmptyString,
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
               long style = 0, const wxValidator& validator = wxDefaultValidator,
               const wxString& name = wxTextCtrlNameStr)
      : wxTextCtrl(parent, id, value, pos, size, style, validator, name) {}

 private:
  wxDECLARE_DYNAMIC_CLASS(wxOKTextCtrl);
};

// A push-button row: its text shows between "< " and " >", Return sends a button-clicked
// command with the row's id, which travels up to the list's parent.
class SettingButton : public SettingsBase {
 public:
  SettingButton(wxWindow* parent, int id, const wxString& label, int valueWidth, bool wide,
                bool centred);

  void SetValueWidth(int width) override;
  // The inner text exactly as given, without the brackets.
  void SetLabel(const wxString& label) override;
  wxString GetLabel() const override;

 private:
  void OnKeyDown(wxKeyEvent& event);

  wxStaticText* text_;
  bool wide_;
};

// A row with a field of letters and digits; Return opens the letter keyboard.
class TextSetting : public SettingsBase {
 public:
  TextSetting(wxWindow* parent, int id, const wxString& label, int valueWidth);
  ~TextSetting() override;

  void SetValueWidth(int width) override;
  wxString GetValue() const;
  void SetValue(const wxString& text);
  wxOKTextCtrl* GetTextCtrl() const { return field_; }

 private:
  void OnKeyDown(wxKeyEvent& event);

  wxOKTextCtrl* field_;
};

// A row with a numeric field; Return opens the numeric keyboard.
class NumericSetting : public SettingsBase {
 public:
  NumericSetting(wxWindow* parent, int id, const wxString& label, int valueWidth);
  ~NumericSetting() override;

  void SetValueWidth(int width) override;
  // The leading number of the text (the locale's decimal separator); 0 when there is none.
  double GetDouble() const;
  // The leading decimal integer of the text; 0 when there is none.
  int GetInt() const;
  // "%g".
  void SetDouble(double value);
  void SetInt(int value);
  wxOKTextCtrl* GetTextCtrl() const { return field_; }

 private:
  void OnKeyDown(wxKeyEvent& event);

  wxOKTextCtrl* field_;
};
