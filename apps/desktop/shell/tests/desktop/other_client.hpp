#pragma once

namespace swaylet_shell_test_support {

// A second connection to the X server, like another program's.
class OtherClient {
 public:
  OtherClient();
  ~OtherClient();
  OtherClient(const OtherClient&) = delete;
  OtherClient& operator=(const OtherClient&) = delete;

  // Takes Ctrl+Alt+<key> for itself.
  bool grab_control_alt(const char* key_name);

 private:
  void* display_;
};

}  // namespace swaylet_shell_test_support
