#pragma once

// The file name libcurl is opened under at its first use ("libcurl.so.4"; on Windows "libcurl.dll", from the
// program's folder or the system's). Replaceable before the first HTTP exchange of the process, so that a test
// can see the program without the library.
void SetCurlLibraryName(const char* fileName);
