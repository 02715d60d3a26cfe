// Downloaded manifests are outside input: any bytes must give a valid manifest or a
// ManifestError, never a crash or a hang; an accepted manifest must survive a write and a
// read back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "swaylet_core/manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using swaylet_core::manifest::CharmManifest;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto manifest = CharmManifest::from_json(text);
  if (!manifest) {
    (void)manifest.error().message();
    return 0;
  }
  (void)manifest->localized("ta");
  (void)manifest->physics_config(swaylet_physics::PhysicsConfig{});
  const auto again = CharmManifest::from_json(manifest->to_json());
  if (!again || !(*again == *manifest)) {
    std::abort();
  }
  if (manifest->ritual) {
    swaylet_core::ritual::RitualRun run(*manifest->ritual);
    for (int i = 0; i < 10 && !run.is_finished(); ++i) {
      (void)run.update(0.1f);
    }
  }
  return 0;
}
