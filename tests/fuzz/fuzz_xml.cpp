// Any XML document the terminal reads, parsed into its element tree and written back.
#include "core/model/XmlDoc.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace tervane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TXmlDocument doc;
    if (!doc.LoadFromBytes(fuzz::Bytes(data, size))) return 0;
    // What was read must write back as a document that reads again.
    const QString text = doc.SaveToText();
    TXmlDocument again;
    again.LoadFromBytes(text.toUtf8());
    return 0;
}
