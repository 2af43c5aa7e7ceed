#pragma once
// The two types every interface header names without needing their definitions.

namespace launcher {
struct CoreView;
}
namespace toolkit {
class Context;
}
