#include "service/halvecor_soap.h"

namespace NS_halvecor_soap {

void registerPortType() {}

} // namespace NS_halvecor_soap
