// The command line: the input's lines are the arguments.
#include <QStringList>

#include "core/common/cmdParms.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace tervane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QStringList arguments =
        QString::fromUtf8(fuzz::Bytes(data, size)).split(QLatin1Char('\n'));
    TcmdParms parms;
    parms.Parse(arguments);
    return 0;
}
