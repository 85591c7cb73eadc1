// include_layers_check <tree root> [Qt Widgets include folder...]
// Prints every include that breaks the layering and exits 1 when there is one.
// include_layers_check --graph
// Prints the layers and the editor's areas as docs/layers.md draws them.
#include "include_layers/include_layers.h"

#include <iostream>
#include <string_view>

int main(int argc, char** argv)
{
    if (argc == 2 && std::string_view(argv[1]) == "--graph") {
        std::cout << "```\n" << Layers::layerGraph() << "```\n\n" << Layers::editorAreaTable();
        return 0;
    }
    if (argc < 2) {
        std::cerr << "usage: include_layers_check <tree root> [Qt Widgets include folder...]\n"
                     "       include_layers_check --graph\n";
        return 2;
    }
    std::vector<std::filesystem::path> widgetFolders(argv + 2, argv + argc);
    const Layers::QtWidgetsNames widgets = Layers::QtWidgetsNames::fromFolders(widgetFolders);
    const std::vector<Layers::Finding> findings = Layers::checkTree(argv[1], widgets);
    for (const Layers::Finding& finding : findings) {
        std::cout << Layers::format(finding) << '\n';
    }
    if (!findings.empty()) {
        std::cout << findings.size() << " include(s) break the layering\n";
        return 1;
    }
    return 0;
}
