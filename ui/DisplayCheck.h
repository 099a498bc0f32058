#pragma once

#include <QProcessEnvironment>

namespace brenvik::ui {

inline constexpr char noDisplayMessage[] =
    "No display: the window needs one; brenvik COMMAND works without (see brenvik --help)";

// Whether the environment gives the window a screen: a platform that draws without one (QT_QPA_PLATFORM
// offscreen, minimal, vnc, eglfs, ...), or an X11 (DISPLAY) or Wayland (WAYLAND_DISPLAY) display for the
// platforms that need one.
bool environmentHasDisplay(const QProcessEnvironment& environment);

// Ends the program with noDisplayMessage and exit status 2 when Qt finds no platform it can start, as when
// DISPLAY names a display that is not there; Qt would abort with a core dump. Active until the returned
// guard is destroyed.
class NoDisplayGuard {
public:
    NoDisplayGuard();
    ~NoDisplayGuard();
    NoDisplayGuard(const NoDisplayGuard&) = delete;
    NoDisplayGuard& operator=(const NoDisplayGuard&) = delete;
};

} // namespace brenvik::ui
