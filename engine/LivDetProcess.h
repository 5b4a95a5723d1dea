// Base of the action detectors. Each action of the action road is judged by one detector object,
// owned by the module-level pLivDet while its action runs.
#pragma once

class CLivDetective {
public:
    CLivDetective() = default;
    CLivDetective(const CLivDetective&) = delete;
    CLivDetective& operator=(const CLivDetective&) = delete;
    virtual ~CLivDetective() = default;
};
