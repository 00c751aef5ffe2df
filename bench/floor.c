/* The floor for a whole run: the least that any program doing pepchain's job
 * must do with redirected input and output. It reads the two names from
 * standard input one byte at a time, writes a console transcript of the same
 * length one byte at a time (redirected standard output is never buffered),
 * reads the model file and writes a coordinate file of the same size in
 * 512-byte blocks. Nothing is computed.
 *
 * Usage: pepchain_floor RECORDS   (the number of 68-byte records to write)
 */
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void put(const char* text) {
  for (; *text; ++text) write(1, text, 1);
}

static int read_name(char* name, int size) {
  int n = 0;
  char c;
  while (read(0, &c, 1) == 1) {
    if (c == '\r') break;
    if (c == '\n') continue;
    if (n + 1 < size) name[n++] = c;
  }
  name[n] = 0;
  return n;
}

int main(int argc, char** argv) {
  const long records = argc > 1 ? atol(argv[1]) : 72;
  char name[256];
  char block[512];

  put("MODEL FILE? ");
  read_name(name, sizeof name);
  put(name);
  put("\r\n");
  int fd = open(name, O_RDONLY);
  if (fd >= 0) {
    while (read(fd, block, sizeof block) > 0) {
    }
    close(fd);
  }
  put("CALCULATING NEW COORDINATES:DISTANCE: 12.34567 \r\n");
  put("FILENAME FOR SAVING COORDINATES? ");
  read_name(name, sizeof name);
  put(name);
  put("\r\n");
  fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return 0;
  memset(block, 'A', sizeof block);
  long left = records * 68;
  while (left > 0) {
    const long n = left < 512 ? left : 512;
    write(fd, block, (size_t)n);
    left -= n;
  }
  close(fd);
  return 0;
}
