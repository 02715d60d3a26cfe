// Entry of the desktop tests: they run inside scripts/with-test-desktop.sh,
// which gives them a private X display, session bus and sound server.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (!gtk_init_check(&argc, &argv)) {
    fprintf(stderr,
            "[swaylet] desktop tests need a display: run them through with-test-desktop.sh\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
