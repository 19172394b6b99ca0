// Key handlers pushed onto text boxes: navigation and menu keys reach the owner, which may
// keep them; every other key (and a key the owner leaves) reaches the text box.
#include "gui/framework/key_handlers.h"

#include <gtest/gtest.h>
#include <wx/textctrl.h>

#include <vector>

#include "gui/gui_test_support.h"

namespace {

class KeyHandlersTest : public ::testing::Test {
 protected:
  // The owner logs each key down and lets it go on only while ownerSkips_ is set; the text box
  // logs every key down and always lets it go on.
  KeyHandlersTest() {
    owner_ = new wxWindow(frame_.panel(), wxID_ANY, wxPoint(0, 0), wxSize(50, 50));
    owner_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
      ownerKeys_.push_back(event.GetKeyCode());
      if (ownerSkips_) event.Skip();
    });
    field_ = new wxTextCtrl(frame_.panel(), wxID_ANY, "", wxPoint(0, 60));
    field_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
      fieldKeys_.push_back(event.GetKeyCode());
      event.Skip();
    });
  }
  // Popping with true deletes the handler that each test pushes, leaving the text box with only
  // its own handler.
  ~KeyHandlersTest() override { field_->PopEventHandler(true); }

  TestFrame frame_;
  wxWindow* owner_;
  wxTextCtrl* field_;
  // When true, the owner leaves every key it receives, so the test can see whether the key then
  // reaches the text box.
  bool ownerSkips_ = false;
  std::vector<int> ownerKeys_;
  std::vector<int> fieldKeys_;
};

TEST_F(KeyHandlersTest, NavigationAndMenuKeysReachTheOwnerOtherKeysTheField) {
  field_->PushEventHandler(new TextboxCatchMoveMenuKeysHandler(owner_));
  struct Case {
    int key;
    bool toOwner;
  };
  // F9 goes to the owner, but F10 and F12 stay with the text box, like plain characters and
  // editing keys.
  const Case cases[] = {{WXK_TAB, true},  {WXK_ALT, true},     {WXK_LEFT, true},
                        {WXK_UP, true},   {WXK_RIGHT, true},   {WXK_DOWN, true},
                        {WXK_F9, true},   {WXK_F10, false},    {WXK_F12, false},
                        {'A', false},     {'7', false},        {WXK_RETURN, false},
                        {WXK_F11, false}, {WXK_ESCAPE, false}, {WXK_BACK, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ownerKeys_.clear();
    fieldKeys_.clear();
    SendKeyDown(field_, c.key);
    // Each key lands in exactly one of the two logs: owner for navigation and menu keys, text box
    // otherwise.
    EXPECT_EQ(c.toOwner ? std::vector<int>{c.key} : std::vector<int>{}, ownerKeys_);
    EXPECT_EQ(c.toOwner ? std::vector<int>{} : std::vector<int>{c.key}, fieldKeys_);
  }
}

TEST_F(KeyHandlersTest, KeyTheOwnerLeavesReachesTheField) {
  field_->PushEventHandler(new TextboxCatchMoveMenuKeysHandler(owner_));
  // The owner now skips, so Left is logged by the owner first and then by the text box.
  ownerSkips_ = true;
  SendKeyDown(field_, WXK_LEFT);
  EXPECT_EQ(std::vector<int>{WXK_LEFT}, ownerKeys_);
  EXPECT_EQ(std::vector<int>{WXK_LEFT}, fieldKeys_);
}

TEST_F(KeyHandlersTest, HandlerWithoutOwnerPassesEveryKeyOn) {
  field_->PushEventHandler(new CatchMoveMenuKeysHandler());
  int characters = 0;
  field_->Bind(wxEVT_CHAR, [&characters](wxKeyEvent& event) {
    ++characters;
    event.Skip();
  });
  // With no owner, Tab and Down reach the text box just as 'A' does.
  for (int key : {int{WXK_TAB}, int{WXK_DOWN}, int{'A'}}) SendKeyDown(field_, key);
  EXPECT_EQ((std::vector<int>{WXK_TAB, WXK_DOWN, 'A'}), fieldKeys_);
  EXPECT_TRUE(ownerKeys_.empty());
  wxKeyEvent character(wxEVT_CHAR);
  character.m_keyCode = 'B';
  // Sent through GetEventHandler, the char event meets the pushed handler first; a count of 1
  // shows it passed on.
  field_->GetEventHandler()->ProcessEvent(character);
  EXPECT_EQ(1, characters);
}

}  // namespace
