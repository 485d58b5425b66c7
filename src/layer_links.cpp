// The program of each layer's link check (src/CMakeLists.txt): it only has to
// link, with the whole of one layer's library, and is never run.
int main() {
  return 0;
}
