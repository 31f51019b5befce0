/* Prints the library's version and its first part, so the caller can compare them with what
 * the build says. Plain C89-style, as an outside C caller would write it. */
#include <stdio.h>
#include <tolvarex/tolvarex.h>

int main(void) {
  uint32_t version = 0;
  const BodyInfo* table = NULL;
  int32_t rows;
  GetDLLInfo(&version);
  rows = GetBodyInfo(&table);
  if (rows < 1 || table == NULL) return 1;
  printf("%u.%u.%u.%u %s\n", (unsigned)(version >> 24), (unsigned)((version >> 16) & 0xFF),
         (unsigned)((version >> 8) & 0xFF), (unsigned)(version & 0xFF), table[0].Name);
  return 0;
}
