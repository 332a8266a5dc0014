// Console output as text: Windows tools write UTF-8 (after "chcp 65001") or the OEM code
// page, which is 850 on Western European and Brazilian Windows.
#pragma once

#include <string>
#include <string_view>

namespace raz::run {

// UTF-8 when valid, otherwise every byte from 0x80 up read as code page 850. No Windows call
// is involved: the table is the program's own.
std::string decode(std::string_view bytes);

}  // namespace raz::run
