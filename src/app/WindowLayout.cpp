#include "app/WindowLayout.h"

namespace qs {

PictureSize PictureAreaSize(const DisplayOptions& options) {
  const PictureSize picture = StandardPictureSize(options);
  switch (options.size) {
    case 1: return {picture.width, 320};
    case 2: return {picture.width, 618};
    default: return {picture.width, 918};
  }
}

}  // namespace qs
