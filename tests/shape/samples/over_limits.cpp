// Examples for the size check's own test: what it must report and what not. Comments count as lines.
#include <string>

namespace samples {

// A table at namespace scope is not a function, however long.
const int kTable[] = {
    0,
    1,
    2,
    3,
    4,
    5,
    6,
    7,
    8,
    9,
    10,
    11,
    12,
    13,
    14,
    15,
    16,
    17,
    18,
    19,
    20,
    21,
    22,
    23,
    24,
    25,
    26,
    27,
    28,
    29,
    30,
    31,
    32,
    33,
    34,
    35,
    36,
    37,
    38,
    39,
    40,
    41,
    42,
    43,
    44,
    45,
    46,
    47,
    48,
    49,
    50,
    51,
    52,
    53,
    54,
    55,
    56,
    57,
    58,
    59,
    60,
    61,
    62,
    63,
    64,
    65,
    66,
    67,
    68,
    69,
    70,
    71,
    72,
    73,
    74,
    75,
    76,
    77,
    78,
    79,
    80,
    81,
    82,
};

// 80 lines with braces in strings, characters, comments and a raw string: at the limit, not over.
int at_the_limit() {
    int total = 0;
    std::string text = "{ { {";  // { {
    char brace = '{';
    /* } } } */
    std::string raw = R"x(} } ")x";
    total += 100;
    total += 101;
    // step 0
    // step 1
    // step 2
    // step 3
    // step 4
    // step 5
    // step 6
    // step 7
    // step 8
    // step 9
    // step 10
    // step 11
    // step 12
    // step 13
    // step 14
    // step 15
    // step 16
    // step 17
    // step 18
    // step 19
    // step 20
    // step 21
    // step 22
    // step 23
    // step 24
    // step 25
    // step 26
    // step 27
    // step 28
    // step 29
    // step 30
    // step 31
    // step 32
    // step 33
    // step 34
    // step 35
    // step 36
    // step 37
    // step 38
    // step 39
    // step 40
    // step 41
    // step 42
    // step 43
    // step 44
    // step 45
    // step 46
    // step 47
    // step 48
    // step 49
    // step 50
    // step 51
    // step 52
    // step 53
    // step 54
    // step 55
    // step 56
    // step 57
    // step 58
    // step 59
    // step 60
    // step 61
    // step 62
    // step 63
    // step 64
    // step 65
    // step 66
    // step 67
    // step 68
    // step 69
    // step 70
}

// 81 lines: over.
int one_over() {
    // step 0
    // step 1
    // step 2
    // step 3
    // step 4
    // step 5
    // step 6
    // step 7
    // step 8
    // step 9
    // step 10
    // step 11
    // step 12
    // step 13
    // step 14
    // step 15
    // step 16
    // step 17
    // step 18
    // step 19
    // step 20
    // step 21
    // step 22
    // step 23
    // step 24
    // step 25
    // step 26
    // step 27
    // step 28
    // step 29
    // step 30
    // step 31
    // step 32
    // step 33
    // step 34
    // step 35
    // step 36
    // step 37
    // step 38
    // step 39
    // step 40
    // step 41
    // step 42
    // step 43
    // step 44
    // step 45
    // step 46
    // step 47
    // step 48
    // step 49
    // step 50
    // step 51
    // step 52
    // step 53
    // step 54
    // step 55
    // step 56
    // step 57
    // step 58
    // step 59
    // step 60
    // step 61
    // step 62
    // step 63
    // step 64
    // step 65
    // step 66
    // step 67
    // step 68
    // step 69
    // step 70
    // step 71
    // step 72
    // step 73
    // step 74
    // step 75
    // step 76
    // step 77
    // step 78
}

class Holder {
public:
    // A constructor with braced member initialisers; counted from its first line: 81 lines.
    Holder()
        : first_{1},
          second_{2} {
        int total = 0;
        // step 0
        // step 1
        // step 2
        // step 3
        // step 4
        // step 5
        // step 6
        // step 7
        // step 8
        // step 9
        // step 10
        // step 11
        // step 12
        // step 13
        // step 14
        // step 15
        // step 16
        // step 17
        // step 18
        // step 19
        // step 20
        // step 21
        // step 22
        // step 23
        // step 24
        // step 25
        // step 26
        // step 27
        // step 28
        // step 29
        // step 30
        // step 31
        // step 32
        // step 33
        // step 34
        // step 35
        // step 36
        // step 37
        // step 38
        // step 39
        // step 40
        // step 41
        // step 42
        // step 43
        // step 44
        // step 45
        // step 46
        // step 47
        // step 48
        // step 49
        // step 50
        // step 51
        // step 52
        // step 53
        // step 54
        // step 55
        // step 56
        // step 57
        // step 58
        // step 59
        // step 60
        // step 61
        // step 62
        // step 63
        // step 64
        // step 65
        // step 66
        // step 67
        // step 68
        // step 69
        // step 70
        // step 71
        // step 72
        // step 73
        // step 74
        // step 75
    }

    // A member function defined in its class: 81 lines.
    int member() const {
        int total = 0;
        // step 0
        // step 1
        // step 2
        // step 3
        // step 4
        // step 5
        // step 6
        // step 7
        // step 8
        // step 9
        // step 10
        // step 11
        // step 12
        // step 13
        // step 14
        // step 15
        // step 16
        // step 17
        // step 18
        // step 19
        // step 20
        // step 21
        // step 22
        // step 23
        // step 24
        // step 25
        // step 26
        // step 27
        // step 28
        // step 29
        // step 30
        // step 31
        // step 32
        // step 33
        // step 34
        // step 35
        // step 36
        // step 37
        // step 38
        // step 39
        // step 40
        // step 41
        // step 42
        // step 43
        // step 44
        // step 45
        // step 46
        // step 47
        // step 48
        // step 49
        // step 50
        // step 51
        // step 52
        // step 53
        // step 54
        // step 55
        // step 56
        // step 57
        // step 58
        // step 59
        // step 60
        // step 61
        // step 62
        // step 63
        // step 64
        // step 65
        // step 66
        // step 67
        // step 68
        // step 69
        // step 70
        // step 71
        // step 72
        // step 73
        // step 74
        // step 75
        // step 76
        // step 77
    }

private:
    int first_;
    int second_;
};

// A lambda kept at namespace scope: 81 lines.
const auto kept_lambda = [](int total) {
    // step 0
    // step 1
    // step 2
    // step 3
    // step 4
    // step 5
    // step 6
    // step 7
    // step 8
    // step 9
    // step 10
    // step 11
    // step 12
    // step 13
    // step 14
    // step 15
    // step 16
    // step 17
    // step 18
    // step 19
    // step 20
    // step 21
    // step 22
    // step 23
    // step 24
    // step 25
    // step 26
    // step 27
    // step 28
    // step 29
    // step 30
    // step 31
    // step 32
    // step 33
    // step 34
    // step 35
    // step 36
    // step 37
    // step 38
    // step 39
    // step 40
    // step 41
    // step 42
    // step 43
    // step 44
    // step 45
    // step 46
    // step 47
    // step 48
    // step 49
    // step 50
    // step 51
    // step 52
    // step 53
    // step 54
    // step 55
    // step 56
    // step 57
    // step 58
    // step 59
    // step 60
    // step 61
    // step 62
    // step 63
    // step 64
    // step 65
    // step 66
    // step 67
    // step 68
    // step 69
    // step 70
    // step 71
    // step 72
    // step 73
    // step 74
    // step 75
    // step 76
    // step 77
    // step 78
};

}  // namespace samples

// A test macro: 81 lines.
TEST(Samples, LongCase) {
    int total = 0;
    // step 0
    // step 1
    // step 2
    // step 3
    // step 4
    // step 5
    // step 6
    // step 7
    // step 8
    // step 9
    // step 10
    // step 11
    // step 12
    // step 13
    // step 14
    // step 15
    // step 16
    // step 17
    // step 18
    // step 19
    // step 20
    // step 21
    // step 22
    // step 23
    // step 24
    // step 25
    // step 26
    // step 27
    // step 28
    // step 29
    // step 30
    // step 31
    // step 32
    // step 33
    // step 34
    // step 35
    // step 36
    // step 37
    // step 38
    // step 39
    // step 40
    // step 41
    // step 42
    // step 43
    // step 44
    // step 45
    // step 46
    // step 47
    // step 48
    // step 49
    // step 50
    // step 51
    // step 52
    // step 53
    // step 54
    // step 55
    // step 56
    // step 57
    // step 58
    // step 59
    // step 60
    // step 61
    // step 62
    // step 63
    // step 64
    // step 65
    // step 66
    // step 67
    // step 68
    // step 69
    // step 70
    // step 71
    // step 72
    // step 73
    // step 74
    // step 75
    // step 76
    // step 77
}
