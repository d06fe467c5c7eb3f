#pragma once

#include <optional>

// Prompts and windows the user did not ask for (rate prompts, tips at start-up, the
// recommendations on closing) appear only on a real display and never in a test run.
namespace PromptPolicy {

// No for the offscreen and minimal platforms, without a GUI application, and while
// QStandardPaths' test mode is on, unless a test has decided otherwise.
bool promptsAllowed();
// A test that checks a prompt turns them on; std::nullopt gives the automatic answer again.
void setPromptsAllowed(std::optional<bool> allowed);

} // namespace PromptPolicy
