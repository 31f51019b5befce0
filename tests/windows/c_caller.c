/* A Windows program in plain C that knows the library only by its installed header and import
 * library: the version, the catalogue and a Check ID on the writer the environment names. */
#include <stdio.h>
#include <string.h>
#include <tolvarex/tolvarex.h>

int main(void) {
  uint32_t version = 0;
  GetDLLInfo(&version);
  printf("version %u.%u.%u.%u\n", (unsigned)(version >> 24), (unsigned)((version >> 16) & 0xFF),
         (unsigned)((version >> 8) & 0xFF), (unsigned)(version & 0xFF));

  const BodyInfo* parts = NULL;
  const int32_t count = GetBodyInfo(&parts);
  if (count <= 0 || parts == NULL) return 2;
  printf("parts %d, first %s\n", (int)count, parts[0].Name);

  uint16_t status = 0;
  WriterContext context;
  memset(&context, 0, sizeof context);
  context.PartIndex = 0;
  context.Status = &status;
  const int32_t code = CheckID(&context);
  printf("CheckID %d, status cell %u\n", (int)code, (unsigned)status);
  return code == TVX_RESULT_SUCCESS && status == TVX_RESULT_SUCCESS ? 0 : 1;
}
