#pragma once
// Makes the UI module's components nameable in templates and scenes (and the "rect" entry of
// a stored object), its fonts loadable from bundles, and has the canvases drawn over the
// cameras in screen pictures. Safe to call more than once.

namespace velde::ui {

void RegisterUITypes();

}  // namespace velde::ui
