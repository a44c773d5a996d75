// COM-style results, for the few calls whose callers test the platform's result code.
#pragma once

namespace html {

using Result = long;

inline constexpr Result kOk = 0;
inline constexpr Result kFalse = 1;
inline constexpr Result kFail = static_cast<Result>(0x80004005L);
inline constexpr Result kInvalidArg = static_cast<Result>(0x80070057L);

}  // namespace html
