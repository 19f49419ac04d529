// The replay program of a fuzz target: feeds each kept input to the target once, so that an
// ordinary build (any compiler, no libFuzzer) checks the corpus. Arguments are folders or files;
// none means the target's kept corpus.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

bool replay(const std::filesystem::path &file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A copy of exactly the input's size, so that reading past it is caught under the sanitizers.
  std::vector<uint8_t> copy(bytes.begin(), bytes.end());
  LLVMFuzzerTestOneInput(copy.data(), copy.size());
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<std::string> places(argv + 1, argv + argc);
  if (places.empty()) places.push_back(MORIX_FUZZ_CORPUS);
  int count = 0;
  bool failed = false;
  for (const std::string &place : places) {
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(place, ec)) {
      for (const auto &entry : std::filesystem::directory_iterator(place, ec))
        if (entry.is_regular_file()) files.push_back(entry.path());
    } else {
      files.emplace_back(place);
    }
    if (ec) failed = true;
    // In name order, so that a failing run fails the same way every time.
    std::sort(files.begin(), files.end());
    for (const auto &file : files) {
      if (replay(file)) {
        ++count;
      } else {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        failed = true;
      }
    }
  }
  std::printf("%d inputs replayed\n", count);
  return failed || count == 0 ? 1 : 0;
}
