// A race of our own, for ./test to check that tools/tsan.supp does not hide one: built with
// ThreadSanitizer and run with the suppressions, it must be reported (exit 66).
#include <thread>

namespace {
int g_count = 0;
void bump()
{
    for (int i = 0; i < 1000; ++i)
        ++g_count;
}
} // namespace

int main()
{
    std::thread a(bump), b(bump);
    a.join();
    b.join();
    return g_count > 0 ? 0 : 1;
}
