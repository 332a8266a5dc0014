// The environment and the folders of every process this program starts, from Windows itself.
#pragma once

#include <string>

#include "winapi/win32/win32.hpp"

namespace raz::winapi::win32 {

// The shared Windows folder (GetSystemWindowsDirectoryW), C:\Windows; empty when unknown.
std::wstring windowsDir();
// A known folder (SHGetKnownFolderPath), such as FOLDERID_ProgramFiles; empty when unknown.
std::wstring knownFolder(const GUID& id);

// The environment block (UTF-16, for CREATE_UNICODE_ENVIRONMENT) every child gets: see
// winapi::childEnvironment.
Result<std::wstring> childEnvironmentBlock();

}  // namespace raz::winapi::win32
