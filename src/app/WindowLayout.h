#pragma once

#include "core/video/DisplayOutput.h"

namespace qs {

// Height of the toolbar above the picture when it is shown.
inline constexpr int kToolbarHeight = 36;
// The picture area while the 512 x 192 mode is shown.
inline constexpr PictureSize kMonochrome512Area{1024, 786};

// The window's client area below the toolbar for a size setting: the picture and the rows under
// it that are never drawn (368 x 320 at 1x, 736 x 618 at 2x, 1104 x 918 at 3x; 384, 768 and 1152
// wide with the full border). Sizes other than 1-3 count as 3.
PictureSize PictureAreaSize(const DisplayOptions& options);

}  // namespace qs
