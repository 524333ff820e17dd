#include "core/net/TcpClientIface.h"
