/* Runs private-profile and code-page requests through the Windows API, so a Windows
 * implementation (Wine here) answers the same table as the program's own code.
 * Input: one request a line, fields separated by blanks, every text field in hex:
 *   S file section key default   -> GetPrivateProfileStringA, the value in hex
 *   I file section key default   -> GetPrivateProfileIntA (default in decimal), the result
 *   W file section key value     -> WritePrivateProfileStringA, 1 or 0
 *   U utf8                       -> UTF-8 to code page 936, in hex
 *   A bytes                      -> code page 936 to UTF-8, in hex
 *   T                            -> every double-byte and single-byte code of 936 that
 *                                   maps to a character, "hex codepoint" a line
 * Output: one answer a line, in the order of the requests. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

enum { kMax = 1 << 16 };

static char* Unhex(const char* hex) {
  size_t n = strlen(hex) / 2;
  char* out = malloc(n + 1);
  for (size_t i = 0; i < n; ++i) {
    unsigned v = 0;
    sscanf(hex + 2 * i, "%2x", &v);
    out[i] = (char)v;
  }
  out[n] = '\0';
  return out;
}

static void PutHex(FILE* out, const char* bytes, int n) {
  for (int i = 0; i < n; ++i) fprintf(out, "%02x", (unsigned char)bytes[i]);
  fputc('\n', out);
}

static int Convert(UINT from, UINT to, const char* in, int n, char* out) {
  static WCHAR wide[kMax];
  int w = n == 0 ? 0 : MultiByteToWideChar(from, 0, in, n, wide, kMax);
  if (w == 0) return 0;
  return WideCharToMultiByte(to, 0, wide, w, out, kMax, to == CP_UTF8 ? NULL : "?", NULL);
}

static void Table(FILE* out) {
  char in[2];
  WCHAR w[4];
  for (int b = 0x80; b <= 0xFF; ++b) {
    in[0] = (char)b;
    if (MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, in, 1, w, 4) == 1)
      fprintf(out, "%02x %04x\n", b, (unsigned)w[0]);
  }
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      in[0] = (char)lead;
      in[1] = (char)trail;
      if (MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, in, 2, w, 4) == 1)
        fprintf(out, "%02x%02x %04x\n", lead, trail, (unsigned)w[0]);
    }
  }
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: oracle requests answers\n");
    return 2;
  }
  FILE* in = fopen(argv[1], "r");
  FILE* out = fopen(argv[2], "w");
  if (!in || !out) return 2;
  static char line[kMax];
  static char result[kMax];
  while (fgets(line, sizeof line, in)) {
    char op[4] = "", f[4][kMax / 4];
    f[0][0] = f[1][0] = f[2][0] = f[3][0] = '\0';
    sscanf(line, "%3s %16383s %16383s %16383s %16383s", op, f[0], f[1], f[2], f[3]);
    if (op[0] == 'S' || op[0] == 'I' || op[0] == 'W') {
      char *file = Unhex(f[0]), *section = Unhex(f[1]), *key = Unhex(f[2]), *text = Unhex(f[3]);
      if (op[0] == 'S') {
        DWORD n = GetPrivateProfileStringA(section, key, text, result, kMax, file);
        PutHex(out, result, (int)n);
      } else if (op[0] == 'I') {
        fprintf(out, "%d\n", (int)GetPrivateProfileIntA(section, key, atoi(text), file));
      } else {
        fprintf(out, "%d\n", WritePrivateProfileStringA(section, key, text, file) ? 1 : 0);
      }
      free(file);
      free(section);
      free(key);
      free(text);
    } else if (op[0] == 'U' || op[0] == 'A') {
      char* bytes = Unhex(f[0]);
      int n = op[0] == 'U' ? Convert(CP_UTF8, 936, bytes, (int)strlen(f[0]) / 2, result)
                           : Convert(936, CP_UTF8, bytes, (int)strlen(f[0]) / 2, result);
      PutHex(out, result, n);
      free(bytes);
    } else if (op[0] == 'T') {
      Table(out);
    }
  }
  fclose(out);
  fclose(in);
  return 0;
}
