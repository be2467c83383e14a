#include "uci/output.h"

#include <mutex>

namespace brevola::uci {
namespace {

struct Output {
    std::FILE *stream = stdout;
    std::mutex lock;
};
Output output;

} // namespace

void setOutput(std::FILE *stream) {
    std::lock_guard<std::mutex> guard(output.lock);
    output.stream = stream;
}

void send(const std::string &line) {
    std::lock_guard<std::mutex> guard(output.lock);
    std::fputs(line.c_str(), output.stream);
    std::fputc('\n', output.stream);
    std::fflush(output.stream);
}

} // namespace brevola::uci
