// A tool configuration as large as the biggest ones met in practice: the layout a tool library
// ships (program parameters, functions with their fields, the template view's layers with their
// fields), repeated until it holds the number of elements asked for. The same count always gives
// the same text, so that figures of different runs compare.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace bench
{

struct SyntheticConfiguration {
    std::string text;
    std::size_t elements = 0;
    std::size_t attributes = 0;
};

inline SyntheticConfiguration MakeSyntheticConfiguration(std::size_t wantedElements)
{
    SyntheticConfiguration made;
    std::string& out = made.text;
    out.reserve(wantedElements * 120);
    char line[512];
    auto element = [&](std::size_t attributes, const char* format, auto... values) {
        std::snprintf(line, sizeof line, format, values...);
        out += line;
        ++made.elements;
        made.attributes += attributes;
    };
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!-- A synthetic tool configuration for the load benchmark. -->\n";
    element(1, "<QuellithTools TagName=\"QuellithTools\">\n");
    element(0, "  <ProgParams>\n");
    element(0, "    <VectorLocation>DefaultLocation</VectorLocation>\n");
    element(0, "    <HelpFileName>QuellithTools.pdf</HelpFileName>\n");
    element(0, "    <DllPath></DllPath>\n");
    element(0, "    <Debug>0</Debug>\n");
    element(0, "    <QvFunctions>\n");
    // Functions take about a fifth of the elements, the template's layers the rest.
    const std::size_t functionElements = wantedElements / 5;
    for (std::size_t f = 1; made.elements < functionElements; ++f) {
        element(2, "      <QvFunction TagName=\"clsFunction%05zu\" Name=\"clsFunction%05zu\">\n", f,
                f);
        element(0, "        <HelpTopic>Function %zu &amp; its inputs</HelpTopic>\n", f);
        element(1, "        <QvFields TagName=\"QvFields\">\n");
        for (std::size_t i = 1; i <= 6; ++i) {
            element(5,
                    "          <QvField TagName=\"INPUT%02zu\" Name=\"Input%02zu\" "
                    "Alias=\"Input %zu of function %zu\" Type=\"%zu\" Required=\"1\"/>\n",
                    i, i, i, f, i % 7);
        }
        out += "        </QvFields>\n      </QvFunction>\n";
    }
    out += "    </QvFunctions>\n  </ProgParams>\n";
    element(1, "  <TemplateView TagName=\"TemplateView\">\n");
    element(1, "    <QvLayers TagName=\"QvLayers\">\n");
    for (std::size_t layer = 1; made.elements < wantedElements; ++layer) {
        element(10,
                "      <QvLayer Name=\"layer%05zu\" TagName=\"Layer%05zu\" Alias=\"Layer %zu\" "
                "Desc=\"Synthetic layer %zu of the template view\" LayerType=\"%zu\" "
                "ShapeType=\"%zu\" FeatureType=\"1\" CanCreate=\"1\" "
                "TargetLocation=\"DefaultLocation\" TargetDatasets=\"Hydrography\">\n",
                layer, layer, layer, layer, layer % 3, 4 + layer % 3);
        element(1, "        <QvFields TagName=\"QvFields\">\n");
        for (std::size_t i = 1; i <= 16 && made.elements < wantedElements; ++i) {
            element(6,
                    "          <QvField TagName=\"FIELD%02zu\" Name=\"Field%02zu\" "
                    "Alias=\"Field %zu of layer %zu\" Type=\"%zu\" FieldWidth=\"%zu\" "
                    "AllowNull=\"1\"/>\n",
                    i, i, i, layer, i % 7, 8 + i);
        }
        out += "        </QvFields>\n";
        out += "        <!-- layer " + std::to_string(layer) + " -->\n";
        out += "      </QvLayer>\n";
    }
    out += "    </QvLayers>\n  </TemplateView>\n</QuellithTools>\n";
    return made;
}

} // namespace bench
