#pragma once

namespace brenvik::ui {

// Opens the operator window and runs until it is closed.
int runWindow(int argc, char* argv[]);

} // namespace brenvik::ui
