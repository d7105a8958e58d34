// Zindel against OpenSSL's DES in the same run: one block enciphered in
// place (each result is the next input), and one key schedule built.
// OpenSSL 3 marks its DES functions deprecated; they are the reference here.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>

#include "zindel.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

constexpr uint8_t kKey[8] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};
constexpr uint8_t kBlock[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};

void ZindelBlock(benchmark::State& state) {
    DesCipherRecord record{};
    std::memcpy(record.keyBytes, kKey, 8);
    std::memcpy(record.dataBlock, kBlock, 8);
    const int32_t encipher = 0;
    desKeyGen(&record, &encipher);
    for (auto _ : state) {
        desEnc(&record);
        benchmark::DoNotOptimize(record.dataBlock);
    }
}

void OpenSslBlock(benchmark::State& state) {
    DES_cblock key;
    DES_cblock block;
    std::memcpy(key, kKey, 8);
    std::memcpy(block, kBlock, 8);
    DES_key_schedule schedule;
    DES_set_key_unchecked(&key, &schedule);
    for (auto _ : state) {
        DES_ecb_encrypt(&block, &block, &schedule, DES_ENCRYPT);
        benchmark::DoNotOptimize(block);
    }
}

void ZindelKeySchedule(benchmark::State& state) {
    DesCipherRecord record{};
    std::memcpy(record.keyBytes, kKey, 8);
    const int32_t encipher = 0;
    for (auto _ : state) {
        desKeyGen(&record, &encipher);
        benchmark::DoNotOptimize(record.keySchedule);
        benchmark::ClobberMemory();
    }
}

void OpenSslKeySchedule(benchmark::State& state) {
    DES_cblock key;
    std::memcpy(key, kKey, 8);
    DES_key_schedule schedule;
    for (auto _ : state) {
        DES_set_key_unchecked(&key, &schedule);
        benchmark::DoNotOptimize(schedule);
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(ZindelBlock);
BENCHMARK(OpenSslBlock);
BENCHMARK(ZindelKeySchedule);
BENCHMARK(OpenSslKeySchedule);
