// Modal results with the VCL's numbers, which callers compare and some settings store.
// QDialog::exec() returns whatever done(int) was given, so dialogs call done(mrOk) etc. and
// callers compare with these constants (not with QDialog::Accepted, which is 1 but has no
// Cancel = 2).
#pragma once

namespace vel {

using TModalResult = int;

constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;

}  // namespace vel
