#pragma once

namespace quenz::win32 {

// Off unless QUENZ_FIRST_PAINT_FILE names a file: then, once, writes into it
// when the window was first painted, as "first-paint <performance counter>",
// for the start-up benchmark.
void NoteFirstPaint();

} // namespace quenz::win32
