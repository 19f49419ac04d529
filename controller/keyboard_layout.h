// The keyboard layout of a macro recorded on the X11 display. The recording notes it in a
// controller-data event (EVT_SP) right after its mouse-mode event: the bytes "kb:" and the XKB
// symbols name ("kb:pc+de+inet(evdev)"). Before a playback the desktop is told, so that keys
// recorded on another layout type the same characters on this one; a macro without the event
// (recorded on the headless desktop, imported from a text) counts as recorded on a US keyboard.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace morix::controller {

// The data of the controller-data event naming a layout.
std::vector<uint8_t> layout_event(const std::string &symbols);
// The layout an event names, or "" when it is no such event.
std::string layout_of_event(int16_t type, const uint8_t *data, int16_t length);

// Right after WRC_START on the X11 desktop (the recorder's ring is empty then): appends the event
// naming the layout in use. Nothing on the headless desktop.
void note_recording_layout();
// Before macro mdex plays: tells the X11 desktop which layout it was recorded on, from its first
// events. Nothing on the headless desktop.
void use_recorded_layout(int16_t mdex);
// After a playback: says on report what it could not type, and about a recording's layout that
// could not be used. True when it skipped anything.
bool report_untyped();

}  // namespace morix::controller
