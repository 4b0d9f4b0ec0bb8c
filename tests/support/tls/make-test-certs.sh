#!/usr/bin/env bash
# Makes the TLS fixtures of the update-checker tests: a test CA with a server certificate for
# 127.0.0.1/localhost, and a self-signed certificate that nothing trusts. Only the test process
# adds the CA to its TLS configuration. Run in this folder to renew them.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
days=36500
key=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > server.ext
openssl req -x509 "${key[@]}" -keyout ca.key -out ca.pem -days "$days" -subj "/CN=Marlovex Test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
openssl req "${key[@]}" -keyout server.key -out server.csr -subj "/CN=localhost"
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days "$days" \
    -extfile server.ext
openssl req -x509 "${key[@]}" -keyout untrusted.key -out untrusted.pem -days "$days" -subj "/CN=localhost" \
    -addext "subjectAltName=IP:127.0.0.1,DNS:localhost"
rm -f server.csr server.ext ca.srl ca.key
