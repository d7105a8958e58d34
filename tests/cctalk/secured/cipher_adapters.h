// The real Zindel and Fennick exports behind the command layer's interfaces.
#pragma once

#include "cctalk/interfaces.h"

namespace tellaro::test {

// Forwards the DES interface calls to the C exports, which take every argument by pointer.
class ZindelDes : public DesLibrary {
  public:
    // `direction` arrives by value, so the export receives the address of this call's own copy.
    void desKeyGen(DesCipherRecord& record, int32_t direction) override {
        ::desKeyGen(&record, &direction);
    }
    void desEnc(DesCipherRecord& record) override { ::desEnc(&record); }
};

// Forwards CRC and data-encryption calls to the C exports and returns their record by value.
class FennickCiphers : public CipherLibrary {
  public:
    CrcRecord calcCRC(const CrcRecord& input) override { return ::calcCRC(&input); }
    CrcRecord EncryptHopperData(const CrcRecord& input) override {
        return ::EncryptHopperData(&input);
    }
    CrcRecord EncryptHopperData1_2(const CrcRecord& input) override {
        return ::EncryptHopperData1_2(&input);
    }
    CrcRecord EncryptCC4Data(const CrcRecord& input) override { return ::EncryptCC4Data(&input); }
};

} // namespace tellaro::test
