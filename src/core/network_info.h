// The board's IPv4 interfaces as text: a full listing ("Ethernet:", then per interface its MAC
// line and its address line) or a short form of only the address lines. The listing is
// rebuilt at every call from an interface source, the installed device provider's by default.
#pragma once

#include <string>

class NetworkInterfaces;

constexpr const char* kNoNetworkConnectionLine = "No active network connection\n";
constexpr const char* kNoNetworkShortText = "No network";

class NetworkInfo {
 public:
  // source null: the installed device provider's interfaces, or the host's without one.
  explicit NetworkInfo(bool shortForm, NetworkInterfaces* source = nullptr);

  // Rebuilds the listing. A source that cannot be asked prints "new socket failed" or
  // "SIOCGIFCONF:Failed " on standard output and leaves only the heading.
  void List();
  // Lists, then answers the full listing, or in short form the address lines, else the last
  // MAC line, else "No network".
  std::string GetText();

  const std::string& Text() const { return text_; }
  const std::string& MacText() const { return macText_; }
  const std::string& AddressText() const { return addressText_; }
  // Lines of the listing, the heading included ("No active network connection" is no line).
  int LineCount() const { return lineCount_; }

 private:
  NetworkInterfaces* source_;
  bool shortForm_;
  std::string text_;
  std::string macText_;
  std::string addressText_;
  int lineCount_ = 0;
};
