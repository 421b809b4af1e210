#pragma once
// Test data for the cabinet's blocks: order lines that deflate well between runs of noise that
// does not, some longer than a data block, so that blocks are stored as well as deflated and
// matches reach back across blocks. The same seed gives the same data.

#include <cstddef>
#include <random>
#include <string>

namespace cabinet_testing {

inline std::string TextAndNoise(std::size_t size, unsigned seed) {
    constexpr std::size_t kBlock = 32768;
    std::mt19937 random(seed);
    std::string data;
    data.reserve(size);
    while (data.size() < size) {
        std::size_t run = random() % (3 * kBlock);
        if (random() % 2 == 0) {
            for (std::size_t i = 0; i < run; ++i) data += static_cast<char>(random());
        } else {
            for (std::size_t made = 0; made < run;) {
                std::string line = "NOTA " + std::to_string(random() % 5000) + " ITEM ARROZ TIPO 1 CX 10KG\r\n";
                data += line;
                made += line.size();
            }
        }
    }
    data.resize(size);
    return data;
}

}  // namespace cabinet_testing
