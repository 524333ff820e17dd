// Server frame payloads: the first byte picks the decoder, the rest is the payload.
#include <vector>

#include "core/net/tcpFormat_indy.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace tervane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const QByteArray payload = fuzz::Bytes(data + 1, size - 1);
    switch (data[0] % 3) {
        case 0: {
            bool accepted = false;
            DecodeLogonReply(payload, accepted);
            break;
        }
        case 1: {
            std::vector<TCurrentValueRec> records;
            if (DecodeCurrentValues(payload, records))
                for (const TCurrentValueRec& r : records) FromDateTime(r.time);
            break;
        }
        default: {
            bool last = false;
            const char* chunk = nullptr;
            std::uint32_t length = 0;
            if (DecodeQueryData(payload, last, chunk, length) && length > 0) {
                // The chunk must lie inside the payload.
                volatile char edge = chunk[length - 1];
                (void)edge;
            }
            break;
        }
    }
    return 0;
}
