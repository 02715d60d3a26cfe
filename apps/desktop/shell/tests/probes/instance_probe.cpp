// A launch of a program guarded by the single-instance service: the first one
// prints "listening", then the arguments of the next launch, and exits 0; a
// later one hands its arguments over and exits 0.
#include <cstdio>
#include <string>
#include <vector>

#include "swaylet_shell/main_loop.hpp"
#include "swaylet_shell/single_instance.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  swaylet_shell::MainLoop loop;
  auto guard = swaylet_shell::SingleInstance::claim("com.quillmarsh.swaylet-probe", args);
  if (guard.handed_over())
    return 0;
  if (!guard.listening())
    return 2;
  guard.start(loop, [&](std::vector<std::string> received) {
    std::string line = "received:";
    for (const std::string& arg : received)
      line += " [" + arg + "]";
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    loop.request_exit(0);
  });
  std::printf("listening\n");
  std::fflush(stdout);
  return loop.run();
}
