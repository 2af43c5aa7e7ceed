#include "ui/bigpicture/draw.hpp"

namespace bigpicture {

BigPictureClick draw_big_picture(launcher::LauncherApp&, const toolkit::Context&, BigPicture&, const PageLayout&)
{
    return click::Nothing{};
}

} // namespace bigpicture
