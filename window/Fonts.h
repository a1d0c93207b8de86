#pragma once

namespace quenz {

// Makes the layout's Tahoma available when fontconfig does not list it but
// the Wine fonts package has put it aside for Wine alone.
void RegisterLayoutFont();

} // namespace quenz
