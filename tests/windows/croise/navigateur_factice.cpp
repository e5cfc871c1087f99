// Stands in for the default browser: appends the address it is given, as a
// UTF-8 line, to the journal file named first.
//   navigateur_factice.exe <journal> <address>
#include <cstdio>
#include <string>

#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  char utf8[4096];
  const int n = WideCharToMultiByte(CP_UTF8, 0, argv[2], -1, utf8, sizeof utf8, nullptr, nullptr);
  if (n == 0) return 2;
  std::FILE* journal = _wfopen(argv[1], L"ab");
  if (!journal) return 2;
  std::fprintf(journal, "%s\n", utf8);
  std::fclose(journal);
  return 0;
}
