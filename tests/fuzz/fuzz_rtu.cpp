// RTU answers as the bus library finds them in the bytes of the serial line.
// The first six bytes are the request (kind, address, two words), the rest is
// what arrived on the line. The answer scan is internal to the library, so its
// source is compiled into the harness.
#include "bus/ModbusRtu.cpp"  // NOLINT(bugprone-suspicious-include)

#include <cstdlib>

namespace {

// A fault the sanitizers cannot see: an answer that does not fit its request.
void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 6) return 0;
    static constexpr uint8_t kFunctions[] = {0x03, 0x04, 0x06, 0x10};
    const uint8_t function = kFunctions[data[0] % 4];
    const uint8_t address = data[1];
    const uint16_t word1 = static_cast<uint16_t>(data[2] << 8 | data[3]);
    const uint16_t word2 = static_cast<uint16_t>(data[4] << 8 | data[5]);
    if (address == 0) return 0;  // a broadcast awaits no answer

    // The expectation exactly as the library builds it for that request.
    std::vector<uint8_t> request{address, function};
    AppendWord(request, word1);
    AppendWord(request, word2);
    Expectation expect;
    expect.address = address;
    expect.function = function;
    if (function == 0x03 || function == 0x04) {
        if (word2 == 0 || word2 > kMaxReadCount) return 0;  // refused before sending
        expect.count = word2;
    } else {
        expect.echo = request;  // 06 echoes the request, 16 its first six bytes
    }

    const std::vector<uint8_t> rx(data + 6, data + size);
    const ScanResult scan = Scan(rx, expect);
    if (!scan.found) return 0;
    const std::vector<uint8_t>& answer = scan.frame;
    // What the request functions read of the answer must be in it.
    Check(answer.size() == (scan.exception ? 5u : expect.AnswerLength()));
    Check(answer[0] == address);
    Check(CrcMatches(answer.data(), answer.size()));
    Check(std::search(rx.begin(), rx.end(), answer.begin(), answer.end()) != rx.end());
    if (scan.exception) {
        Check(answer[1] == (function | 0x80));
        return 0;
    }
    Check(answer[1] == function);
    if (expect.echo.empty()) {
        Check(answer[2] == 2 * expect.count);
        std::vector<uint16_t> words(expect.count);
        for (uint16_t i = 0; i < expect.count; ++i)
            words[i] = static_cast<uint16_t>(answer[3 + 2 * i] << 8 | answer[4 + 2 * i]);
    } else {
        Check(std::equal(expect.echo.begin(), expect.echo.end(), answer.begin()));
    }
    return 0;
}
