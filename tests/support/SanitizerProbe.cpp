// A program with a fault that only a sanitizer sees: it reads one byte past a block. Started with
// an argument, it runs itself without one as a child and ends well whatever the child did, as a
// test that starts a faulty program and does not look at how it ended would.
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc > 1) {
        const int childStatus = std::system(std::string(argv[0]).c_str());
        static_cast<void>(childStatus);
        return 0;
    }
    const std::size_t size = std::strtoul("8", nullptr, 10);
    char* block = static_cast<char*>(std::malloc(size));
    block[0] = 0;
    const int past = block[size];
    std::free(block);
    return past == 1 ? 1 : 0;
}
