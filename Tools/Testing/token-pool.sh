# Test support for the test command's scripts (sourced): at most N of a script's background jobs
# hold a token at once, whoever started them.
#   token_pool N     opens the pool with N tokens (a pipe the jobs inherit, its descriptor in
#                    $token_pool)
#   take_token       waits until a token is free and takes it
#   give_token       gives the token taken back
# A token is a line in the pipe: taking one reads a line, giving it back writes one, so that a job
# waits in the kernel, not in a loop, and a token is taken by one job only.
token_pool() {
  local pipe count
  pipe=$(mktemp -u "${TMPDIR:-/tmp}/token-pool.XXXXXX")
  mkfifo "$pipe"
  exec {token_pool}<>"$pipe"
  rm "$pipe"
  for ((count = 0; count < $1; count++)); do echo >&"$token_pool"; done
}
take_token() {
  local token
  read -r -u "$token_pool" token
}
give_token() {
  echo >&"$token_pool"
}
