// The libFuzzer build takes its corpus from a directory written by
// `fuzz_replay_<name> --write-seeds DIR`; nothing here is called.
