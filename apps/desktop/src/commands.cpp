/*
 * Answers the named commands the pages call with JSON arguments. table() ties each name to a
 * handler and to where it runs; register_all hands the table to the shell, and invoke looks up one
 * name and runs it directly. A handler with arguments reads them with TRY_ARG, which returns the
 * error text at the first bad one, then calls the feature's own function and turns its result into
 * a Reply. Handlers that need an answer from the main thread go through answer_from_main, which
 * blocks, so they have to be registered as tasks.
 */
#include "commands.hpp"

#include <fmt/format.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "buddy/buddy.hpp"
#include "buddy/buddy_page.hpp"
#include "catalogue/charm_catalog.hpp"
#include "catalogue/gallery.hpp"
#include "catalogue/news.hpp"
#include "catalogue/versions.hpp"
#include "charm/own_charms.hpp"
#include "clock/clock_charm.hpp"
#include "controller.hpp"
#include "greetings/countdown.hpp"
#include "greetings/greetings.hpp"
#include "integration/menu.hpp"
#include "integration/quick_add.hpp"
#include "photo/photo_charms.hpp"
#include "photo/prompts.hpp"
#include "photo/sharing.hpp"
#include "saying/saying.hpp"
#include "saying/saying_templates.hpp"
#include "scoreboard/scoreboard.hpp"
#include "swaylet_core/buddy_file.hpp"
#include "swaylet_core/features.hpp"
#include "swaylet_core/json_read.hpp"
#include "swaylet_core/scores.hpp"
#include "swaylet_shell/shell.hpp"
#include "timer/rotation.hpp"

namespace swaylet_desktop::commands {

namespace json = swaylet_core::json;
using controller::App;
using swaylet_core::photo::PhotoOptions;

std::string missing_key_text(std::string_view command, std::string_view key) {
  return fmt::format("command {} missing required key {}", command, key);
}

std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view message) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, message);
}

namespace {

// Reads one required argument with its type's reader and the shell's texts.
template <typename T, typename Read>
std::expected<T, std::string> arg(const Json& args, std::string_view command, std::string_view key,
                                  Read&& read) {
  // Arguments that are not an object count as having no keys and give the missing-key text. A key
  // that is present with null still goes to the reader, and a refusal there gives the invalid-args
  // text instead.
  const Json* value = args.is_object() ? args.find(key) : nullptr;
  if (!value)
    return std::unexpected(missing_key_text(command, key));
  auto read_value = read(*value);
  if (!read_value)
    return std::unexpected(invalid_args_text(command, key, read_value.error().message));
  return std::move(*read_value);
}

// Stops at the first element that is not a string and passes on that element's error, so a caller
// gets the whole list or none of it; an empty array gives an empty list.
std::expected<std::vector<std::string>, json::Error> read_strings(const Json& value) {
  if (!value.is_array())
    return std::unexpected(json::invalid_type(value, "a sequence"));
  std::vector<std::string> texts;
  for (const Json& element : value.as_array()) {
    auto text = json::read_string(element);
    if (!text)
      return std::unexpected(text.error());
    texts.push_back(std::move(*text));
  }
  return texts;
}

// Declares `name` as a std::expected in the handler's scope and leaves the handler on an error, so
// code after it may use `*name` without a check. It needs `args` and `command_name` in scope. With
// several in a row, the first bad argument in that order is the one reported. The final semicolon
// is part of the macro, so one after the call is optional.
#define TRY_ARG(name, type, key, reader)                  \
  auto name = arg<type>(args, command_name, key, reader); \
  if (!name)                                              \
    return std::unexpected(name.error());

// ---- the core's own commands ----------------------------------------------------

Reply get_settings(App& app, const Json&) {
  return controller::settings_snapshot(app);
}

Reply update_settings(App& app, const Json& args) {
  static constexpr std::string_view command_name = "update_settings";
  TRY_ARG(preferences, swaylet_core::settings::Preferences, "preferences",
          swaylet_core::settings::read_preferences);
  // A copy of the current preferences is taken out first, so with_current_bookkeeping can combine
  // it with the page's values outside with_state. The reply is a snapshot made after applying, not
  // an echo of the page's input.
  auto current = app.shared().with_state([](controller::AppState& s) { return s.preferences; });
  (void)controller::apply_preferences(
      app, controller::with_current_bookkeeping(std::move(*preferences), current));
  return controller::settings_snapshot(app);
}

Reply reset_settings(App& app, const Json&) {
  (void)controller::apply_preferences(app, swaylet_core::settings::Preferences{});
  return controller::settings_snapshot(app);
}

Reply preview_appearance(App& app, const Json& args) {
  static constexpr std::string_view command_name = "preview_appearance";
  TRY_ARG(size, float, "sizeScale", json::read_f32);
  TRY_ARG(cord, float, "cordScale", json::read_f32);
  TRY_ARG(opacity, float, "opacity", json::read_f32);
  // The three values are limited before posting and captured as plain floats, since `args` and the
  // parsed values may be gone when the closure runs. A preview that cannot be posted is dropped
  // and the reply is null all the same.
  float size_scale = controller::limited_size_scale(*size);
  float cord_scale = controller::effective_cord_scale(*cord);
  float opacity_value = controller::limited_opacity(*opacity);
  (void)app.desktop.post([&app, size_scale, cord_scale, opacity_value] {
    controller::show_appearance_preview(app, size_scale, cord_scale, opacity_value);
  });
  return Json();
}

Reply select_charm(App& app, const Json& args) {
  static constexpr std::string_view command_name = "select_charm";
  TRY_ARG(id, std::string, "id", json::read_string);
  // The choice is made before posting, so a refused id reaches the caller as an error. The null
  // reply then means only that the refresh was handed to the loop, not that it is done.
  if (auto selected = controller::select_charm(app, *id); !selected)
    return std::unexpected(selected.error());
  if (!app.desktop.post([&app] { controller::apply_and_refresh(app); }))
    return std::unexpected(std::string(swaylet_shell::kLoopEndedText));
  return Json();
}

Reply set_size(App& app, const Json& args) {
  static constexpr std::string_view command_name = "set_size";
  TRY_ARG(key, std::string, "key", json::read_string);
  // An unknown key has to be refused here, because the posted closure has no way to answer the
  // caller.
  if (!controller::size_choice_scale(*key))
    return std::unexpected(std::string("unknown size"));
  if (!app.desktop.post([&app, key = *key] { controller::apply_size_choice(app, key); }))
    return std::unexpected(std::string(swaylet_shell::kLoopEndedText));
  return Json();
}

Reply get_language(App&, const Json&) {
  return Json("en");
}

Reply shop_region(App& app, const Json&) {
  return json::Object{json::Member{"country", {}, controller::current_country(app)}};
}

// ---- the gallery: lists, news, favourites, own charms ----------------------------

Reply list_charms(App& app, const Json&) {
  return gallery::list_charms(app);
}

Reply list_emoji(App& app, const Json&) {
  return gallery::list_emoji(app);
}

Reply list_packs(App& app, const Json&) {
  return gallery::list_packs(app);
}

Reply gallery_banners(App& app, const Json&) {
  return news::gallery_banners(app);
}

Reply hide_banner(App& app, const Json& args) {
  static constexpr std::string_view command_name = "hide_banner";
  TRY_ARG(id, std::string, "id", json::read_string);
  return news::hide_banner(app, *id);
}

Reply news_items(App& app, const Json&) {
  return news::news_items(app);
}

Reply mark_news_read(App& app, const Json& args) {
  static constexpr std::string_view command_name = "mark_news_read";
  TRY_ARG(ids, std::vector<std::string>, "ids", read_strings);
  return news::mark_news_read(app, *ids);
}

Reply toggle_favorite(App& app, const Json& args) {
  static constexpr std::string_view command_name = "toggle_favorite";
  TRY_ARG(id, std::string, "id", json::read_string);
  return gallery::toggle_favorite(app, *id);
}

Reply select_emoji(App& app, const Json& args) {
  static constexpr std::string_view command_name = "select_emoji";
  TRY_ARG(character, std::string, "character", json::read_string);
  return gallery::select_emoji(app, *character);
}

Reply delete_own_charm(App& app, const Json& args) {
  static constexpr std::string_view command_name = "delete_own_charm";
  TRY_ARG(id, std::string, "id", json::read_string);
  return own_charms::delete_own_charm(app, *id);
}

// ---- versions and about ------------------------------------------------------

Reply about_info(App& app, const Json&) {
  return versions::about_info(app);
}

Reply open_about_link(App& app, const Json& args) {
  static constexpr std::string_view command_name = "open_about_link";
  TRY_ARG(kind, std::string, "kind", json::read_string);
  if (auto opened = versions::open_about_link(app, *kind); !opened)
    return std::unexpected(opened.error());
  return Json();
}

Reply open_update_page(App& app, const Json&) {
  if (auto opened = versions::open_download_page(app); !opened)
    return std::unexpected(opened.error());
  return Json();
}

Reply check_for_updates(App& app, const Json&) {
  versions::check_for_updates(app);
  return Json();
}

Reply install_update(App& app, const Json&) {
  versions::install_pending(app);
  return Json();
}

Reply new_version(App& app, const Json&) {
  return versions::new_version(app);
}

Reply whats_new_pending(App& app, const Json&) {
  return versions::whats_new_pending(app);
}

Reply whats_new_seen(App& app, const Json&) {
  versions::whats_new_seen(app);
  return Json();
}

// ---- the charm timer ----------------------------------------------------------------

Reply rotation_next(App& app, const Json&) {
  if (!app.desktop.post([&app] { controller::rotate_next(app, true); }))
    return std::unexpected(std::string(swaylet_shell::kLoopEndedText));
  return Json();
}

Reply rotation_pause(App& app, const Json& args) {
  static constexpr std::string_view command_name = "rotation_pause";
  TRY_ARG(paused, bool, "paused", json::read_bool);
  controller::set_rotation_paused(app, *paused);
  return Json();
}

Reply rotation_stop(App& app, const Json&) {
  controller::stop_rotation(app);
  return Json();
}

Reply rotation_start(App& app, const Json& args) {
  static constexpr std::string_view command_name = "rotation_start";
  TRY_ARG(request, controller::RotationRequest, "request", controller::read_rotation_request);
  // Checked before posting, since an error inside the posted start could no longer be returned.
  // The check must also come before the move below empties `request`.
  if (auto checked = controller::check_rotation_request(app, *request); !checked)
    return std::unexpected(checked.error());
  if (!app.desktop.post(
          [&app, request = std::move(*request)] { controller::start_rotation(app, request); }))
    return std::unexpected(std::string(swaylet_shell::kLoopEndedText));
  return Json();
}

Reply rotation_status(App& app, const Json&) {
  auto status = controller::rotation_status(app);
  // No status becomes a null reply rather than an error.
  return status ? controller::to_json(*status) : Json();
}

// ---- greetings ------------------------------------------------------------------------

Reply greetings_get(App& app, const Json&) {
  return controller::greetings_info(app);
}

Reply greetings_save(App& app, const Json& args) {
  static constexpr std::string_view command_name = "greetings_save";
  TRY_ARG(settings, swaylet_core::greetings::Greetings, "greetings", swaylet_core::greetings::read);
  if (auto saved = controller::save_greetings(app, std::move(*settings)); !saved)
    return std::unexpected(saved.error());
  return Json();
}

// Both trials show on the main thread and wait there for its answer.
Reply shown_or_refused(std::expected<void, std::string> shown) {
  if (!shown)
    return std::unexpected(shown.error());
  return Json();
}

Reply greeting_now(App& app, const Json&) {
  // Blocks until the main thread has shown the greeting or refused it, so this may not run on the
  // main thread itself: it would wait for a closure that only that thread can run, until the limit
  // passes. The table registers it as a task rather than inline_on_main.
  return answer_from_main(
      app, [&app] { return shown_or_refused(controller::app_greeter().show_greeting_now(app)); });
}

Reply festival_now(App& app, const Json&) {
  return answer_from_main(
      app, [&app] { return shown_or_refused(controller::app_greeter().show_festival_now(app)); });
}

// ---- the cricket board ---------------------------------------------------------------

Reply scoreboard_get(App& app, const Json&) {
  return scoreboard::to_json(scoreboard::scoreboard_get_blocking(app));
}

Reply scoreboard_save(App& app, const Json& args) {
  static constexpr std::string_view command_name = "scoreboard_save";
  TRY_ARG(settings, swaylet_core::scores::ScoreboardSettings, "settings",
          swaylet_core::scores::read_scoreboard_settings);
  if (auto saved = scoreboard::scoreboard_save(app, std::move(*settings)); !saved)
    return std::unexpected(saved.error());
  return Json();
}

Reply scoreboard_current(App& app, const Json&) {
  return scoreboard::scoreboard_current(app);
}

Reply scoreboard_size(App& app, const Json& args) {
  static constexpr std::string_view command_name = "scoreboard_size";
  TRY_ARG(width, double, "width", json::read_f64);
  TRY_ARG(height, double, "height", json::read_f64);
  scoreboard::scoreboard_size(app, *width, *height);
  return Json();
}

Reply features_get(App&, const Json&) {
  return swaylet_core::features::reply();
}
Reply check_for_new_charms(App& app, const Json&) {
  return charm_catalog::check_for_new_charms(app);
}
Reply open_gallery(App& app, const Json&) {
  charm_catalog::show_gallery(app);
  return Json();
}
Reply fun_show(App& app, const Json& args) {
  static constexpr std::string_view command_name = "fun_show";
  TRY_ARG(text, std::string, "text", json::read_string);
  TRY_ARG(note, std::string, "note", json::read_string);
  // The texts are moved into the closure because it may outlive this call: after a timeout in
  // answer_from_main it can still run, when references to locals would dangle.
  return answer_from_main(app, [&app, text = std::move(*text), note = std::move(*note)]() -> Reply {
    if (auto shown = saying::show_fun_text(app, text, note); !shown)
      return std::unexpected(shown.error());
    return Json();
  });
}

// Answers at once; the card's action runs on the main thread.
Reply clock_action(App& app, const Json& args) {
  // The name is not checked here: clock_charm::action ignores one it does not know, so a misspelt
  // action also answers null.
  static constexpr std::string_view command_name = "clock_action";
  TRY_ARG(action, std::string, "action", json::read_string);
  (void)app.desktop.post([&app, name = std::move(*action)] { clock_charm::action(app, name); });
  return Json();
}
Reply current_saying(App& app, const Json&) {
  return saying::current_saying(app);
}
// Unlike quick_add_close, answers null even when the closure could not be posted.
Reply saying_close(App& app, const Json&) {
  (void)app.desktop.post([&app] { saying::close_bubble(app); });
  return Json();
}
// Takes the calling window's label besides the arguments, so saying::saying_size can tell which
// window reports its size; register_all passes it from the call context.
Reply saying_size(App& app, const Json& args, std::string_view caller) {
  static constexpr std::string_view command_name = "saying_size";
  TRY_ARG(width, double, "width", json::read_f64)
  TRY_ARG(height, double, "height", json::read_f64)
  saying::saying_size(app, caller, *width, *height);
  return Json();
}
Reply make_saying_charm(App&, const Json& args) {
  static constexpr std::string_view command_name = "make_saying_charm";
  TRY_ARG(template_id, std::string, "template", json::read_string)
  TRY_ARG(text, std::string, "text", json::read_string)
  TRY_ARG(png, std::string, "png", json::read_string)
  return saying_templates::make_saying_charm(*png);
}
Reply list_saying_templates(App&, const Json&) {
  return saying_templates::list_templates();
}
Reply buddy_get(App& app, const Json&) {
  return buddy::buddy_get(app);
}
Reply buddy_save(App& app, const Json& args) {
  static constexpr std::string_view command_name = "buddy_save";
  TRY_ARG(settings, swaylet_core::buddy::BuddySettings, "settings",
          swaylet_core::buddy::read_settings);
  return buddy::buddy_save(app, std::move(*settings));
}
Reply buddy_call(App& app, const Json&) {
  // The reply waits until buddy::call has run on the main thread, but carries nothing of its
  // result.
  return answer_from_main(app, [&app]() -> Reply {
    (void)buddy::call(app);
    return Json();
  });
}
Reply buddy_current(App& app, const Json&) {
  return buddy::current_visit(app);
}
Reply buddy_tap(App& app, const Json&) {
  return Json(buddy::tap(app));
}
Reply buddy_answer(App& app, const Json& args) {
  static constexpr std::string_view command_name = "buddy_answer";
  TRY_ARG(serial, std::uint64_t, "serial", json::read_u64);
  TRY_ARG(answer, std::string, "answer", json::read_string);
  auto reply = buddy::answer(app, *serial, *answer);
  if (!reply)
    return std::unexpected(reply.error());
  return Json(std::move(*reply));
}
Reply buddy_leave(App& app, const Json& args) {
  static constexpr std::string_view command_name = "buddy_leave";
  TRY_ARG(serial, std::uint64_t, "serial", json::read_u64);
  buddy::leave(app, *serial);
  return Json();
}
Reply quick_add_save(App& app, const Json& args) {
  static constexpr std::string_view command_name = "quick_add_save";
  TRY_ARG(own, swaylet_core::buddy::OwnReminder, "own",
          swaylet_core::buddy::OwnReminder::from_value);
  return buddy::quick_add_save(app, std::move(*own));
}
// Both answer at once; the window work runs on the main thread.
Reply quick_add_more(App& app, const Json&) {
  // Both steps share one closure, so the quick-add window is hidden before the main window is
  // shown. Posting them separately would let other queued work come between.
  if (!app.desktop.post([&app] {
        buddy::hide_quick_add(app);
        controller::show_main_window(app, "buddy-add");
      }))
    return std::unexpected(std::string(swaylet_shell::kLoopEndedText));
  return Json();
}
Reply quick_add_close(App& app, const Json&) {
  if (!app.desktop.post([&app] { buddy::hide_quick_add(app); }))
    return std::unexpected(std::string(swaylet_shell::kLoopEndedText));
  return Json();
}
Reply current_countdown(App& app, const Json&) {
  return controller::current_countdown(app);
}
// ---- the create page: styles, sample pictures, photo charms --------------------------

// {"categories": [{id, name}], "prompts": [{id, title, prompt, hasBefore,
// hasAfter, effect, sound, category, isNew, addedAt}]}.
Reply list_charm_prompts(App& app, const Json&) {
  return prompts::list_charm_prompts(app);
}

// id and which ("before" or "after"): the sample picture as a data URL. A
// task: it may download.
Reply charm_prompt_image(App& app, const Json& args) {
  static constexpr std::string_view command_name = "charm_prompt_image";
  TRY_ARG(id, std::string, "id", json::read_string);
  TRY_ARG(which, std::string, "which", json::read_string);
  auto url = prompts::charm_prompt_image(app, *id, *which);
  if (!url)
    return std::unexpected(url.error());
  return Json(std::move(*url));
}

// png (a data URL or bare Base64 of a PNG) and options {name, effect, sound,
// size, color, attach?}: the new charm's id; the charm hangs after the reply.
// A task: the picture may decode to 64 MiB of pixels.
Reply make_photo_charm(App& app, const Json& args) {
  static constexpr std::string_view command_name = "make_photo_charm";
  TRY_ARG(png, std::string, "png", json::read_string);
  TRY_ARG(options, PhotoOptions, "options", PhotoOptions::read);
  auto id = photo_charms::make_photo_charm(app, *png, *options);
  if (!id)
    return std::unexpected(id.error());
  return Json(std::move(*id));
}

// id and options: null; without attach the charm keeps its cord point.
Reply update_photo_charm(App& app, const Json& args) {
  static constexpr std::string_view command_name = "update_photo_charm";
  TRY_ARG(id, std::string, "id", json::read_string);
  TRY_ARG(options, PhotoOptions, "options", PhotoOptions::read);
  if (auto updated = photo_charms::update_photo_charm(app, *id, std::move(*options)); !updated)
    return std::unexpected(updated.error());
  return Json();
}

// id: {name, effect, sound, size, color, attach (null when none)}.
Reply photo_charm_options(App& app, const Json& args) {
  static constexpr std::string_view command_name = "photo_charm_options";
  TRY_ARG(id, std::string, "id", json::read_string);
  return photo_charms::photo_charm_options(app, *id);
}

// site ("chatgpt" or "gemini"): null once the browser was asked to open it.
Reply open_ai_site(App& app, const Json& args) {
  static constexpr std::string_view command_name = "open_ai_site";
  TRY_ARG(site, std::string, "site", json::read_string);
  if (auto opened = prompts::open_ai_site(app, *site); !opened)
    return std::unexpected(opened.error());
  return Json();
}

// name, kind ("sticker", "post" or "wallpaper") and png (a data URL or bare
// Base64): the folder the picture was saved in; the file is shown after. A
// task: it decodes and writes up to 25 MiB.
Reply save_share_image(App& app, const Json& args) {
  static constexpr std::string_view command_name = "save_share_image";
  TRY_ARG(name, std::string, "name", json::read_string);
  TRY_ARG(kind, std::string, "kind", json::read_string);
  TRY_ARG(png, std::string, "png", json::read_string);
  auto folder = sharing::save_share_image(app, *name, *kind, *png);
  if (!folder)
    return std::unexpected(folder.error());
  return Json(std::move(*folder));
}
Reply save_share_card(App& app, const Json& args) {
  static constexpr std::string_view command_name = "save_share_card";
  TRY_ARG(png, std::string, "png", json::read_string)
  auto saved = sharing::save_share_card(app, *png);
  if (!saved)
    return std::unexpected(saved.error());
  return Json(*saved);
}

// file (a shared sound's name): {url: a data URL of the WAV, volume: 0..1}.
Reply sound_preview(App& app, const Json& args) {
  static constexpr std::string_view command_name = "sound_preview";
  TRY_ARG(file, std::string, "file", json::read_string);
  return photo_charms::sound_preview(app, *file);
}

}  // namespace

// Built once, on the first call, and never changed after, so the references and pointers into it
// that find and register_all use stay valid. The language guards that first build when several
// threads call at once.
const std::vector<Command>& table() {
  using enum Runs;
  // A new command needs its entry here, or neither the shell nor invoke can find it. Choose
  // inline_on_main only for handlers that do not wait on the main thread: those built on
  // answer_from_main (fun_show, buddy_call, greeting_now, festival_now) are all tasks, because
  // they would otherwise hold up the thread they wait for.
  static const std::vector<Command> commands = {
      {"get_settings", inline_on_main, get_settings},
      {"update_settings", inline_on_main, update_settings},
      {"reset_settings", inline_on_main, reset_settings},
      {"preview_appearance", inline_on_main, preview_appearance},
      {"select_charm", inline_on_main, select_charm},
      {"set_size", inline_on_main, set_size},
      {"get_language", inline_on_main, get_language},
      {"shop_region", inline_on_main, shop_region},
      {"features_get", inline_on_main, features_get},
      {"list_charms", inline_on_main, list_charms},
      {"list_emoji", inline_on_main, list_emoji},
      {"list_packs", inline_on_main, list_packs},
      {"check_for_new_charms", task, check_for_new_charms},
      {"open_gallery", task, open_gallery},
      {"gallery_banners", inline_on_main, gallery_banners},
      {"hide_banner", inline_on_main, hide_banner},
      {"news_items", inline_on_main, news_items},
      {"mark_news_read", inline_on_main, mark_news_read},
      {"toggle_favorite", inline_on_main, toggle_favorite},
      {"select_emoji", inline_on_main, select_emoji},
      {"delete_own_charm", inline_on_main, delete_own_charm},
      {"about_info", inline_on_main, about_info},
      {"open_about_link", inline_on_main, open_about_link},
      {"open_update_page", inline_on_main, open_update_page},
      {"check_for_updates", inline_on_main, check_for_updates},
      {"install_update", inline_on_main, install_update},
      {"new_version", inline_on_main, new_version},
      {"whats_new_pending", inline_on_main, whats_new_pending},
      {"whats_new_seen", inline_on_main, whats_new_seen},
      {"fun_show", task, fun_show},
      {"clock_action", task, clock_action},
      {"current_saying", inline_on_main, current_saying},
      {"saying_close", task, saying_close},
      {"saying_size", inline_on_main, saying_size},
      {"make_saying_charm", inline_on_main, make_saying_charm},
      {"list_saying_templates", inline_on_main, list_saying_templates},
      {"rotation_next", inline_on_main, rotation_next},
      {"rotation_pause", inline_on_main, rotation_pause},
      {"rotation_stop", inline_on_main, rotation_stop},
      {"rotation_start", inline_on_main, rotation_start},
      {"rotation_status", inline_on_main, rotation_status},
      {"buddy_get", inline_on_main, buddy_get},
      {"buddy_save", inline_on_main, buddy_save},
      {"buddy_call", task, buddy_call},
      {"buddy_current", inline_on_main, buddy_current},
      {"buddy_tap", inline_on_main, buddy_tap},
      {"buddy_answer", inline_on_main, buddy_answer},
      {"buddy_leave", inline_on_main, buddy_leave},
      {"quick_add_save", inline_on_main, quick_add_save},
      {"quick_add_more", task, quick_add_more},
      {"quick_add_close", task, quick_add_close},
      {"greetings_get", inline_on_main, greetings_get},
      {"greetings_save", inline_on_main, greetings_save},
      {"greeting_now", task, greeting_now},
      {"festival_now", task, festival_now},
      {"current_countdown", inline_on_main, current_countdown},
      {"scoreboard_get", task, scoreboard_get},
      {"scoreboard_save", inline_on_main, scoreboard_save},
      {"scoreboard_current", inline_on_main, scoreboard_current},
      {"scoreboard_size", inline_on_main, scoreboard_size},
      {"list_charm_prompts", inline_on_main, list_charm_prompts},
      {"charm_prompt_image", background_task, charm_prompt_image},
      {"make_photo_charm", task, make_photo_charm},
      {"update_photo_charm", inline_on_main, update_photo_charm},
      {"photo_charm_options", inline_on_main, photo_charm_options},
      {"open_ai_site", inline_on_main, open_ai_site},
      {"save_share_image", task, save_share_image},
      {"save_share_card", task, save_share_card},
      {"sound_preview", inline_on_main, sound_preview},
  };
  return commands;
}

// Compares whole names exactly and walks the table in order; with a name entered twice the first
// entry wins. Null means unknown, and invoke turns it into an error text.
const Command* find(std::string_view name) {
  for (const Command& command : table()) {
    if (command.name == name)
      return &command;
  }
  return nullptr;
}

// Runs the handler on the calling thread and does not look at the entry's `runs`. The caller
// therefore has to be on a suitable thread itself: off the main thread for handlers that wait in
// answer_from_main, and on it for those marked inline_on_main. `caller` is the label of the window
// the call comes from; only saying_size reads it.
Reply invoke(App& app, std::string_view name, const Json& args, std::string_view caller) {
  const Command* command = find(name);
  if (!command)
    return std::unexpected(fmt::format("Command {} not found", name));
  return command->run(app, args, caller);
}

namespace {

// The answer a task waits for, filled in by the closure on the main thread or
// marked dropped when the closure goes without answering.
struct Rendezvous {
  // Guards `answer` and `dropped`; both sides hold it when reading or writing either.
  std::mutex mutex;
  std::condition_variable filled;
  // Empty until the work has answered. A Reply that holds an error still counts as an answer,
  // which is why emptiness and not success is tested.
  std::optional<Reply> answer;
  // Set only while `answer` is empty, so the two never hold together.
  bool dropped = false;
};

// The closure's end of the rendezvous, which reports either an answer or, through its destructor,
// that none will come. Without the second, a loop that ends with the closure still queued would
// leave the task waiting for the whole limit.
struct Answerer {
  std::shared_ptr<Rendezvous> rendezvous;
  explicit Answerer(std::shared_ptr<Rendezvous> r) : rendezvous(std::move(r)) {}
  // A copy would run the destructor too and could mark the rendezvous dropped while the closure is
  // still queued. Closures that get copied share one Answerer through a shared_ptr instead.
  Answerer(const Answerer&) = delete;
  Answerer& operator=(const Answerer&) = delete;
  ~Answerer() {
    {
      std::lock_guard lock(rendezvous->mutex);
      if (rendezvous->answer)
        return;
      rendezvous->dropped = true;
    }
    // Notified after the lock is released, so the woken waiter does not run straight into a held
    // mutex. The shared_ptr keeps the condition variable alive even if the waiter has timed out
    // and left.
    rendezvous->filled.notify_all();
  }
  void answer(Reply reply) {
    {
      // Stored under the mutex, so the waiter either sees the answer in its test or is already
      // asleep when the signal comes; no wake-up is lost.
      std::lock_guard lock(rendezvous->mutex);
      rendezvous->answer = std::move(reply);
    }
    rendezvous->filled.notify_all();
  }
};

}  // namespace

// Runs `work` on the main thread and waits on the calling one for its answer, at most `limit`. The
// result is that answer, or kLoopEndedText when the closure could not be posted, kDroppedText when
// it was destroyed without answering, and kTimedOutText when the limit passed. Call it off the
// main thread, or the wait holds up the loop that has to run the closure. `work` must own what it
// uses or refer only to things that outlive the call.
Reply answer_from_main(App& app, std::function<Reply()> work, std::chrono::milliseconds limit) {
  auto rendezvous = std::make_shared<Rendezvous>();
  auto answerer = std::make_shared<Answerer>(rendezvous);
  // Fixed before posting, so time the closure spends in the queue counts against the limit. The
  // steady clock keeps a change of the system time from stretching or cutting it.
  auto deadline = std::chrono::steady_clock::now() + limit;
  // The answerer is moved, leaving no owner behind in this function. A pointer kept here would
  // hold the destructor back until this function returned, and a dropped closure would look like a
  // timeout.
  bool posted = app.desktop.post(
      [answerer = std::move(answerer), work = std::move(work)] { answerer->answer(work()); });
  if (!posted)
    return std::unexpected(std::string(swaylet_shell::kLoopEndedText));
  std::unique_lock lock(rendezvous->mutex);
  // The test runs before the first sleep and after each wake-up, so an answer that came before the
  // wait is seen at once and a spurious wake-up goes back to waiting.
  rendezvous->filled.wait_until(lock, deadline,
                                [&] { return rendezvous->answer || rendezvous->dropped; });
  // The answer is looked at first, so one that arrives just as the deadline passes is still
  // returned. Moving out leaves the optional engaged, so the Answerer's destructor still finds an
  // answer and does not mark a drop.
  if (rendezvous->answer)
    return std::move(*rendezvous->answer);
  // Timing out does not take the work back: the closure can still run later and have its effect,
  // so a caller that tries again may cause it twice.
  return std::unexpected(std::string(rendezvous->dropped ? kDroppedText : kTimedOutText));
}

void register_all(swaylet_shell::Shell& shell, App& app) {
  for (const Command& command : table()) {
    // `app` is captured by reference in each registered function, so it must outlive the shell's
    // use of them. The handler is copied out of the table into the lambda, and the window label
    // from the call context becomes its `caller`.
    auto run = [&app, run = command.run](const Json& args, const swaylet_shell::CallContext& call) {
      return run(app, args, call.window_label);
    };
    // Only tasks and background tasks go through register_task; inline_on_main is the remaining
    // case and becomes a plain command. A value added to Runs would land there too unless it gets
    // its own branch.
    if (command.runs == Runs::task)
      shell.register_task(std::string(command.name), run);
    else if (command.runs == Runs::background_task)
      shell.register_task(std::string(command.name), run, swaylet_shell::TaskLane::background);
    else
      shell.register_command(std::string(command.name), run);
  }
}

}  // namespace swaylet_desktop::commands
