// Choice rows: a settings row that chooses one of its items with Left and Right. Each item
// carries an int value (its client data); every change of the chosen item, by key or by
// program, sends one choice-selected command event with the row's id. GUI thread only.
#pragma once

#include <wx/arrstr.h>
#include <wx/ctrlsub.h>

#include <vector>

#include "gui/framework/settings_list.h"

class ChoiceSetting : public SettingsBase, public wxItemContainer {
 public:
  ChoiceSetting(wxWindow* parent, int id, const wxString& label, int valueWidth);
  ~ChoiceSetting() override;

  void SetValueWidth(int width) override;
  void OnSetFocus(wxFocusEvent& event) override;
  void OnKillFocus(wxFocusEvent& event) override;
  // A choice row always takes the focus itself.
  bool AcceptsFocus() const override { return true; }
  bool AcceptsFocusFromKeyboard() const override { return true; }

  // Item container.
  unsigned int GetCount() const override;
  // Empty for an index not below the count.
  wxString GetString(unsigned int n) const override;
  // Replaces the text only; the shown text stays as it is.
  void SetString(unsigned int n, const wxString& text) override;
  // Select(n) for a valid index, else nothing.
  void SetSelection(int n) override;
  int GetSelection() const override { return selection_; }

  // The value of the chosen item; 0 when the selection is not an item.
  int GetValue() const;
  // Chooses the first item with the value, else item `fallback` when it exists; the chosen
  // index, or -1 with nothing changed.
  int SetValue(int value, int fallback);
  // Chooses the item and sends the event; an index that is no item changes nothing.
  void Select(int index);
  // The next or previous item, wrapping at both ends.
  void Step(bool forward);

  // Shows a stored value and makes it the row's baseline: chooses the first item carrying the
  // value; a value that no item carries gets an item of its own named `text`, placed among the
  // items by value (they are listed in ascending order), so that the row shows what is stored
  // instead of another item. Such an item is removed again by the next call. The chosen index.
  int ShowStoredValue(int value, const wxString& text);
  // Whether another item than the baseline's is chosen, that is whether the row was changed
  // since ShowStoredValue; true for a row that never had a baseline.
  bool IsChangedFromStored() const { return storedIndex_ < 0 || selection_ != storedIndex_; }

  wxString GetShownText() const { return valueText_->GetLabel(); }

  // Both bases have client-data accessors; the item container's are the per-item ones.
  using wxItemContainer::GetClientData;
  using wxItemContainer::GetClientObject;
  using wxItemContainer::SetClientData;
  using wxItemContainer::SetClientObject;

 protected:
  int DoInsertItems(const wxArrayStringsAdapter& items, unsigned int pos, void** clientData,
                    wxClientDataType type) override;
  void DoSetItemClientData(unsigned int n, void* clientData) override;
  void* DoGetItemClientData(unsigned int n) const override;
  void DoClear() override;
  void DoDeleteOneItem(unsigned int n) override;

 private:
  void OnKeyDown(wxKeyEvent& event);
  void ShowSelection();
  void SendSelectionEvent();
  void RemoveStoredValueItem();

  wxStaticText* valueText_;
  wxArrayString* items_;
  std::vector<void*> values_;
  int selection_ = 0;
  // The baseline's index, and the index of the item made for a stored value on no item;
  // -1 when there is none.
  int storedIndex_ = -1;
  int storedValueItem_ = -1;
};

// The choice of "On" (value 1) and "Off" (value 0), in the current language.
class OnOffChoice : public ChoiceSetting {
 public:
  OnOffChoice(wxWindow* parent, int id, const wxString& label, int valueWidth);

  // True when "On" (item 0) is chosen.
  bool GetBool() const;
  void SetBool(bool on);
};
