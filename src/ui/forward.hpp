#pragma once
// The two types every interface header names without needing their definitions.

namespace launcher {
class LauncherApp;
}
namespace toolkit {
class Context;
}
