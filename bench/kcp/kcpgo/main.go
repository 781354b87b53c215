// The kcp-go peer of bench_kcp_latency: the same request/echo exchange as the
// framework's client and the local game server, over kcp-go sessions with the same
// fast settings (nodelay 1, interval 10 ms, resend 2, no congestion control, windows
// 128), no FEC and no encryption, so that the datagrams are plain KCP.
//
//	kcpgo server          echoes every message; prints "port N" once listening
//	kcpgo client ADDR N   N requests of 100 bytes one at a time; prints one round trip
//	                      in ms per line ("lost" for one not answered within 20 s)
package main

import (
	"bufio"
	"fmt"
	"net"
	"os"
	"strconv"
	"time"

	kcp "github.com/xtaci/kcp-go"
)

func tune(s *kcp.UDPSession) {
	s.SetNoDelay(1, 10, 2, 1)
	s.SetWindowSize(128, 128)
	s.SetACKNoDelay(true)
	s.SetWriteDelay(false)
}

func server() error {
	l, err := kcp.ListenWithOptions("127.0.0.1:0", nil, 0, 0)
	if err != nil {
		return err
	}
	fmt.Printf("port %d\n", l.Addr().(*net.UDPAddr).Port)
	os.Stdout.Sync()
	for {
		s, err := l.AcceptKCP()
		if err != nil {
			return err
		}
		tune(s)
		go func() {
			buf := make([]byte, 65536)
			for {
				n, err := s.Read(buf)
				if err != nil {
					return
				}
				if _, err := s.Write(buf[:n]); err != nil {
					return
				}
			}
		}()
	}
}

func client(addr string, count int) error {
	s, err := kcp.DialWithOptions(addr, nil, 0, 0)
	if err != nil {
		return err
	}
	tune(s)
	out := bufio.NewWriter(os.Stdout)
	defer out.Flush()
	request := make([]byte, 100)
	for i := range request {
		request[i] = byte('a' + i%26)
	}
	reply := make([]byte, 65536)
	for i := 0; i < count; i++ {
		start := time.Now()
		if _, err := s.Write(request); err != nil {
			return err
		}
		s.SetReadDeadline(start.Add(20 * time.Second))
		got := 0
		for got < len(request) {
			n, err := s.Read(reply[got:])
			if err != nil {
				break
			}
			got += n
		}
		if got < len(request) {
			fmt.Fprintln(out, "lost")
			continue
		}
		fmt.Fprintf(out, "%.4f\n", float64(time.Since(start).Nanoseconds())/1e6)
	}
	return nil
}

func main() {
	var err error
	switch {
	case len(os.Args) == 2 && os.Args[1] == "server":
		err = server()
	case len(os.Args) == 4 && os.Args[1] == "client":
		count, convErr := strconv.Atoi(os.Args[3])
		if convErr != nil {
			err = convErr
		} else {
			err = client(os.Args[2], count)
		}
	default:
		err = fmt.Errorf("usage: kcpgo server | kcpgo client ADDR N")
	}
	if err != nil {
		fmt.Fprintln(os.Stderr, "kcpgo:", err)
		os.Exit(1)
	}
}
